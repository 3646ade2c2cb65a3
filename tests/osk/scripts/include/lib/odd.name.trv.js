#print('never parsed');
