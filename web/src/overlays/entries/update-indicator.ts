import '../fonts.css';
import '../base.css';
import '../pill.css';
import { mountUpdateIndicator } from '../updateIndicator';

mountUpdateIndicator();
